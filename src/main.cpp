#include "cmd/root.hpp"

int main(int argc, char** argv) { return vokt::cmd::Main(argc, argv); }
