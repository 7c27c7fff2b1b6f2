// Per-application options: class queries that an application edition answers in its own way.
#pragma once

class KSDevAppSettings
{
public:
    static bool aboutView_NeedShowTitle() { return true; }
};

class KSOSXDevAppSettings : public KSDevAppSettings
{
};

class KSiOSDevAppSettings : public KSDevAppSettings
{
};

// The options of this program: its about window shows no title.
class LN2OSXDevAppSettings : public KSOSXDevAppSettings
{
public:
    static bool aboutView_NeedShowTitle() { return false; }
};
