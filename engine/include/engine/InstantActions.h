#pragma once

#include "engine/CallFunc.h"
#include "engine/Hide.h"
#include "engine/Place.h"
#include "engine/RemoveSelf.h"
#include "engine/Show.h"
