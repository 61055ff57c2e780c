#pragma once
// The configuration-file panel lives with the single-device panel (they share the note box).
#include "DlgSingleDefineGeneralUI.h"
