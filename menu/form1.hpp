// Form1's code: its handlers and the table that binds them to its controls.
#pragma once

#include <span>

#include "velmora/runtime.hpp"

namespace velmora::menu {

// Form1's identifier, as its window description stores it.
inline constexpr rt::FormId kForm1Id = {0x21, 0x9e, 0x3c, 0x5a, 0x4b, 0x7d, 0x60, 0x4f,
                                        0x8b, 0x1e, 0x2c, 0x93, 0xa7, 0xd0, 0xf4, 0xe5};

rt::Status Form_Load(rt::Form* me);
rt::Status Command1_Click(rt::Form* me);
rt::Status Command2_Click(rt::Form* me);
rt::Status Command3_Click(rt::Form* me);
rt::Status Command4_Click(rt::Form* me);
rt::Status Command5_Click(rt::Form* me);
rt::Status Command6_Click(rt::Form* me);
rt::Status Command7_Click(rt::Form* me);
rt::Status Command8_Click(rt::Form* me);

// Every handler of Form1, by control and event.
std::span<const rt::HandlerEntry> form1_handlers();

}  // namespace velmora::menu
