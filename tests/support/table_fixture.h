// Table tests start from the initial position with the default settings and
// zero counters; each allocates the table it needs.
#pragma once

#include <gtest/gtest.h>

#include "base/searchstate.h"
#include "base/settings.h"
#include "support/engine_setup.h"

class TableTest : public testing::Test {
protected:
    void SetUp() override {
        ResetToInitialPosition();
        SetDefaultSettings();
        ResetSearchCounters();
        startPly = 0;
    }
    void TearDown() override {
        SetDefaultSettings();
        ResetToInitialPosition();
    }
};
