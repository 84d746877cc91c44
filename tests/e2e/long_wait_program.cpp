// LONGWAIT.COM: the programs' longest wait, long_wait(2000), and nothing
// else: 4,400,000 wait-port writes as the DOS build makes them.
#include "toolkit/bus.h"

int main() {
    long_wait(2000);
    return 0;
}
