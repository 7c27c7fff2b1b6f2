// Precompiled header of the test programs of the libraries that draw (see LintavoWidgetsPch.h),
// with QTest, which their widget tests drive.
#pragma once

#include "LintavoWidgetsPch.h"

#include "support/QtPrinters.h"

#include <QTest>
#include <gtest/gtest.h>
