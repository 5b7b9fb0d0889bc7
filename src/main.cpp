#include <cstdio>
int main() { std::puts("vokt"); return 0; }
