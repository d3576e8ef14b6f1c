#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace toeizan::testing {

// A directory of the test's own, made fresh and removed with everything in
// it at the end: tests run in parallel, here and in other checkouts. Made
// as mkdtemp does, which Windows lacks: a random name, taken only if making
// it succeeds.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "toeizan-test")
    {
        const auto base = std::filesystem::temp_directory_path();
        std::random_device entropy;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = prefix + "-";
            for (int i = 0; i < 8; ++i)
                name += "0123456789abcdefghijklmnopqrstuvwxyz"[entropy() % 36];
            std::error_code ec;
            if (std::filesystem::create_directory(base / name, ec)) {
                path_ = base / name;
                return;
            }
            if (ec && ec != std::errc::file_exists)
                throw std::runtime_error("cannot make a temporary directory in " + base.string() + ": " + ec.message());
        }
        throw std::runtime_error("cannot make a temporary directory in " + base.string());
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

private:
    std::filesystem::path path_;
};

}  // namespace toeizan::testing
