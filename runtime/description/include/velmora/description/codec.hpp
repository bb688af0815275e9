// Reading and writing the binary window description.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "velmora/description/model.hpp"

namespace velmora::desc {

// A damaged block: where, in which record, and what was expected there.
class ReadError : public std::runtime_error {
public:
    ReadError(std::size_t offset, std::string record, std::string expected);
    std::size_t offset() const { return offset_; }
    const std::string& record() const { return record_; }
    const std::string& expected() const { return expected_; }

private:
    std::size_t offset_;
    std::string record_;
    std::string expected_;
};

// A model that the block layout cannot hold.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Checks the whole block and returns its model. Pictures in the result are views into
// `block`. Never reads outside `block`.
Description read(Bytes block);

// Lays the model out byte for byte, computing every length.
std::vector<std::uint8_t> write(const Description& description);

}  // namespace velmora::desc
