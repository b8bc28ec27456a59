#include "setup/setup.h"

int main(void) {
    TextInfo info = con_get_info();
    (void)info;
    sys_exit(0);
}
