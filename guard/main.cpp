// The guard vestogate: not built yet.
int main() { return 1; }
