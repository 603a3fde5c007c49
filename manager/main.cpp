// The table manager vestoadm: not built yet.
int main() { return 1; }
