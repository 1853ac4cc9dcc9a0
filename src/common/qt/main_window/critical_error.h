#pragma once

// The main window throws and the start-up catches the program's one critical_error type.
#include "core/critical_error.h"
