// Runtime services for tests of the Qt backend that build a real window: the screen is
// Qt's, and nothing is ever started.
#pragma once

#include <string>

#include "velmora/qt/program.hpp"

namespace velmora::testing {

struct NoStartServices final : rt::Services {
    qt::QtServices real;
    rt::Status GetScreen(rt::Screen** s) override { return real.GetScreen(s); }
    rt::Status StartProcess(const rt::Variant&, std::int16_t, double*) override { return -1; }
    rt::Status End() override { return 0; }
    std::string Describe(rt::Status s) override { return real.Describe(s); }
};

}  // namespace velmora::testing
