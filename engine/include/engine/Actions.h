#pragma once

// Every action in one include.
#include "engine/Action.h"
#include "engine/CompositeActions.h"
#include "engine/InstantActions.h"
#include "engine/IntervalActions.h"
