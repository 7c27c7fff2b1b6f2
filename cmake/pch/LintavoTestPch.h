#pragma once

#include "LintavoPch.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>
