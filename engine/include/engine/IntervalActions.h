#pragma once

#include "engine/Blink.h"
#include "engine/Delay.h"
#include "engine/FadeIn.h"
#include "engine/FadeOut.h"
#include "engine/FadeTo.h"
#include "engine/JumpTo.h"
#include "engine/MoveBy.h"
#include "engine/MoveTo.h"
#include "engine/RotateBy.h"
#include "engine/RotateTo.h"
#include "engine/ScaleTo.h"
