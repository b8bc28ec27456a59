#include <string.h>

#include "screen/screen.h"
#include "setup/setup.h"

int main(void) {
    TextInfo info;
    char **env;
    int i = 0;

    /* As at process start, so that a program run again in one process
     * begins from the same state. */
    memset(&setup_state, 0, sizeof setup_state);
    info = con_get_info();
    setup_state.saved_mode = info.mode;
    setup_state.saved_attr = info.attribute;
    env = sys_environ();
    while (env && env[i] && i < CHILD_ENV_MAX) {
        setup_state.child_env[i] = env[i];
        ++i;
    }
    setup_state.child_env[i] = 0;
    setup_state.video = screen_start();
    show_banner();
    current_dir(setup_state.start_dir);
    find_bbs_dir();
    run_wizard();
}
