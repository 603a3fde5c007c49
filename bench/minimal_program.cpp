// The smallest C++ program that starts and exits, built like the programs (same compiler, flags
// and C++ runtime): the floor that the programs' start-up is measured against.
#include <cstdio>

int main() { return std::fflush(stdout); }
