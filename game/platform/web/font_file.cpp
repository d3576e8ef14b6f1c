#include "platform/font_match.h"

#include "platform/program_dir.h"
#include "platform/web/web_platform.h"

// There is no fontconfig under emscripten: the face is the one shipped
// beside the program.
namespace toeizan {

std::unique_ptr<VerticalFont> match_vertical_font(std::span<const std::string_view> required_texts, std::string* error,
                                                  const std::filesystem::path& /*fontconfig_file*/)
{
    const auto dir = running_program_dir();
    return VerticalFont::open_face(dir.value_or(".") / WebPlatform::font_file, 0, required_texts, error);
}

}  // namespace toeizan
