// Every wing of the host platform in one include, for the tests and fuzz
// targets that reach across them.  The host's own modules include only
// the wings they use.
#pragma once

#include "platform/host/common.h"
#include "platform/host/dos/dos.h"
#include "platform/host/machine/machine.h"
#include "platform/host/run/run.h"
#include "platform/host/terminal/terminal.h"
