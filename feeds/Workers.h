#pragma once
// The three long-lived workers the main frame owns, one file each:
// "Rotator" (feeds/RotatorWorker), "DX Spots" (feeds/DXSpotsWorker) and
// "Background" (feeds/BackgroundWorker). The frame starts them, queues their
// first requests and stops them at close.
#include "feeds/BackgroundWorker.h"
#include "feeds/DXSpotsWorker.h"
#include "feeds/RotatorWorker.h"
