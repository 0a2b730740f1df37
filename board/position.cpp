/*
 * Gives the single position its storage, all zero at program start.
 */
#include "board/position.h"

Position mutablePosition;
