// Precompiled header of the test programs and their support library: the libraries' widget one
// (see LintavoWidgetsPch.h), with GoogleTest and QTest. All of them share it, so it holds what
// the widget tests need; a test of a library without widgets pays nothing for that beyond
// loading it.
#pragma once

#include "LintavoWidgetsPch.h"

#include "support/QtPrinters.h"

#include <QTest>
#include <gtest/gtest.h>
