// A small description holding every class and every encoding, for tests that damage
// or vary bytes where the real window's large pictures would only get in the way.
#pragma once

#include <vector>

#include "velmora/description/model.hpp"

namespace velmora::desc::testing {

struct Fixture {
    std::vector<std::vector<std::uint8_t>> pictures;
    Description description;
};

Fixture small_description();

// A block built from small_description().
std::vector<std::uint8_t> small_block();

}  // namespace velmora::desc::testing
