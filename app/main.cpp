// Velmora's entry: hands the program's description to the runtime, which runs it to
// its end. Reads no command line, no environment and no file.
#include "form1.hpp"
#include "velmora/menu/form1_block.hpp"
#include "velmora/runtime.hpp"

int main() {
    const velmora::rt::ProgramDescription program{{"Form1", velmora::menu::kForm1Id,
                                                   velmora::menu::form1_block(),
                                                   velmora::menu::form1_handlers()}};
    velmora::rt::Run(program);
}
