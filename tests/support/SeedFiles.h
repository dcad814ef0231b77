// EventFiles of every shape the program meets, built from records made in code: the fuzzer's
// starting inputs, and the files the whole-file tests run over.
#pragma once

#include <string>
#include <vector>

namespace kalomer::test {

// The bytes of each file, in a fixed order.
std::vector<std::string> SeedEventFiles();

}  // namespace kalomer::test
