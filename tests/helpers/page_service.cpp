// Test helper: a Win32 service of its own process whose answer to the stop control the test
// picks with the first argument of its command line:
//   page_service.exe stops     accepts the stop control and stops at once
//   page_service.exe refuses   accepts no control: the service manager refuses the stop
//   page_service.exe hangs     accepts the stop control, then stays stop-pending with a wait
//                              hint of 500 ms and a checkpoint that never moves
// A hanging service is ended by the test (its process), then deleted.
#include <string.h>

#include "tests/helpers/test_service.h"

int main(int argc, char** argv)
{
    test_service::Behaviour behaviour = test_service::Behaviour::Stops;
    if (argc > 1 && strcmp(argv[1], "refuses") == 0)
        behaviour = test_service::Behaviour::Refuses;
    else if (argc > 1 && strcmp(argv[1], "hangs") == 0)
        behaviour = test_service::Behaviour::Hangs;
    return test_service::Run(behaviour);
}
