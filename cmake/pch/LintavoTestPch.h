#pragma once

#include "LintavoPch.h"

#include <gtest/gtest.h>
#include "support/QtPrinters.h"
