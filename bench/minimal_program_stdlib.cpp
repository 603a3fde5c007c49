// The smallest C++ program that starts, uses the C++ standard library (so its runtime,
// libstdc++, is loaded and relocated as the programs' is) and exits: the second floor that the
// programs' start-up is measured against.
#include <string>

int main(int argc, char** argv) {
  const std::string name(argc > 0 ? argv[0] : "");
  return name.empty() ? 1 : 0;
}
