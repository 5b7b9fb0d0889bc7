// The floor of a C++ program's start-up: a statically linked hello that writes through iostreams.
#include <iostream>

int main() {
  std::cout << "hello\n";
  return 0;
}
