// Velmora as shipped, ending right after its window's first paint: measures start-up.
#include <unistd.h>

#include "form1.hpp"
#include "velmora/menu/form1_block.hpp"
#include "velmora/qt/program.hpp"

int main() {
    velmora::qt::SetFirstPaintHook([] { ::_exit(0); });
    const velmora::rt::ProgramDescription program{{"Form1", velmora::menu::kForm1Id,
                                                   velmora::menu::form1_block(),
                                                   velmora::menu::form1_handlers()}};
    velmora::rt::Run(program);
}
