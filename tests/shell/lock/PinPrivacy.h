// Every PIN test runs under this fixture: it captures the log facade and Qt's messages while the
// test runs and, at its end, finds none of the test's PINs in them. noPinShown() looks through a
// widget tree's visible and accessible texts for one.
#pragma once

#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

class PinPrivacyTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The PINs of the test; TearDown looks for each of them in the captured log.
    QStringList pins;
};

// Empty when no text of the widget or its children shows one of the PINs, else what showed it.
QString pinShownIn(QWidget *root, const QStringList &pins);
