// Test helper: a Win32 service of its own process that runs until it is told to stop.
// Arguments on its command line are ignored (tests use them to make the configuration long).
#include "tests/helpers/test_service.h"

int main()
{
    return test_service::Run(test_service::Behaviour::Stops);
}
