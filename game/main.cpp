/*
 * Builds the platform, then runs the form on it through Form_Load.
 */
#include "platform/sdl/sdl_platform.h"
#include "toeizan.h"

int main()
{
    toeizan::SdlPlatform platform("「灯影斬」");
    toeizan::Form1 form(platform);
    form.Form_Load();
}
