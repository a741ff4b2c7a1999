#pragma once

#include "engine/Repeat.h"
#include "engine/RepeatForever.h"
#include "engine/Sequence.h"
#include "engine/Spawn.h"
