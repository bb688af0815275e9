// The files one run of the form tool writes: all of them or none.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace velmora::form {

// Each file is first written to a fresh temporary beside its target (created
// exclusively, so no name planted there is followed), and all are renamed into place
// together by commit(). Whatever is not committed is removed again. Throws
// std::runtime_error with the path and the system's reason.
class Outputs {
public:
    Outputs() = default;
    Outputs(const Outputs&) = delete;
    Outputs& operator=(const Outputs&) = delete;
    ~Outputs();

    // Refuses a target that exists and is not a regular file, and a target that an
    // earlier add() of this run has already named.
    void add(const std::filesystem::path& target, std::string_view data);

    // Whether an earlier add() named this target.
    bool has(const std::filesystem::path& target) const;

    void commit();

private:
    struct File {
        std::filesystem::path target;
        std::filesystem::path temp;  // empty once renamed
    };
    std::vector<File> files_;
};

}  // namespace velmora::form
