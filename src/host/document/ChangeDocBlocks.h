#pragma once
// The four blocks of the change document (111 history, 112 summary, 113 map, 114 configuration
// change and result), registered in the block factory.
#include "NetworkDocBlock.h"

void RegisterChangeDocBlocks(DynCreateClassFactory<NetworkDocBlock>& factory);
