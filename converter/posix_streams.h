#pragma once

#include "command_line.h"

// Standard input, output and error as the system's file descriptors.
class FileInput final : public Input {
public:
    explicit FileInput(int fd) : fd_(fd) {}

private:
    Read read(char* buffer, std::size_t size) override;
    int fd_;
};

class FileOutput final : public Output {
public:
    explicit FileOutput(int fd) : fd_(fd) {}

private:
    std::string put(std::string_view text) override;
    int fd_;
};
