// Writes the page's first picture: the client area as the page draws it,
// at the game's first complete title screen, the moment it first waits for
// Space. The page shows it until the game takes over, so that a player
// sees the title before the game has loaded.
//
//     node toeizan-title-picture.js OUT.png
#include "platform/client_area.h"
#include "platform/headless/headless_platform.h"
#include "platform/png.h"
#include "toeizan.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct TitleShown : std::exception {};

class TitleWatch final : public toeizan::GameObserver {
public:
    void on_wait_for_space() override { throw TitleShown(); }
};

}  // namespace

int main(int argc, char** argv)
{
    using namespace toeizan;
    if (argc != 2) {
        std::cerr << "usage: toeizan-title-picture OUT.png\n";
        return 2;
    }
    HeadlessPlatform platform;
    TitleWatch watch;
    Form1 form(platform);
    form.set_observer(&watch);
    try {
        form.Form_Load();
    } catch (const TitleShown&) {
        // The client area as WebPlatform hands it to the page.
        std::vector<std::uint32_t> client(static_cast<std::size_t>(client_area::width * client_area::height));
        client_area::draw(client);
        client_area::copy_display(client, platform.presented());
        Surface picture(client_area::width, client_area::height);
        for (int y = 0; y < client_area::height; ++y)
            for (int x = 0; x < client_area::width; ++x)
                picture.set_pixel(x, y, client[static_cast<std::size_t>(y * client_area::width + x)]);
        std::string error;
        if (!write_png(picture, argv[1], &error)) {
            std::cerr << "toeizan-title-picture: " << error << '\n';
            return 1;
        }
        return 0;
    } catch (const ProcessEnded&) {
        std::cerr << "toeizan-title-picture: the game ended before its title\n";
        return 1;
    }
    std::cerr << "toeizan-title-picture: the game never waited for Space\n";
    return 1;
}
