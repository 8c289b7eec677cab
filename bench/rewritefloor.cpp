// The whole-process floor of a save: a plain program that reads a file, writes its bytes into a
// temporary file beside it, flushes that to disk (fdatasync), renames it over the file and
// flushes the folder, so that the rename itself is on the disk: what a durable save must do. For
// comparing with orvanta-cli's writing commands under /usr/bin/time. Usage: rewritefloor FILE.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const std::string path = argv[1];
    std::FILE *in = std::fopen(path.c_str(), "rb");
    if (!in)
        return 1;
    std::vector<char> bytes;
    char piece[64 * 1024];
    for (size_t n; (n = std::fread(piece, 1, sizeof piece, in)) > 0;)
        bytes.insert(bytes.end(), piece, piece + n);
    std::fclose(in);
    const std::string temporary = path + ".floor";
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0)
        return 1;
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t written = ::write(out, bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return 1;
        done += size_t(written);
    }
    if (::fdatasync(out) != 0 || ::close(out) != 0 || std::rename(temporary.c_str(), path.c_str()) != 0)
        return 1;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0 || ::fsync(directory) != 0 || ::close(directory) != 0)
        return 1;
    return 0;
}
