#include "DesktopOpener.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// The full path of an executable program: as given when it holds a slash, else the first
// match along PATH.
std::string findProgram (const juce::String& program)
{
    const auto isExecutableFile = [] (const std::string& path)
    {
        struct stat info {};
        return ::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode) && ::access (path.c_str(), X_OK) == 0;
    };

    const std::string name = program.toStdString();
    if (name.empty())
        return {};
    if (name.find ('/') != std::string::npos)
        return isExecutableFile (name) ? name : std::string();

    const char* pathVariable = std::getenv ("PATH");
    const std::string searchPath = pathVariable != nullptr ? pathVariable : "/usr/local/bin:/usr/bin:/bin";

    std::string::size_type start = 0;
    for (;;)
    {
        const auto end = searchPath.find (':', start);
        auto folder = searchPath.substr (start, end == std::string::npos ? std::string::npos : end - start);
        if (folder.empty())
            folder = ".";
        const auto candidate = folder + "/" + name;
        if (isExecutableFile (candidate))
            return candidate;
        if (end == std::string::npos)
            return {};
        start = end + 1;
    }
}

// In the forked child only async-signal-safe calls are allowed: everything is prepared before.
[[noreturn]] void runDetached (const char* path, char* const* argv, int highestDescriptor) noexcept
{
    ::setsid();

    // The intermediate child ends at once, so the opener is adopted by init and never
    // becomes a zombie of the host.
    const pid_t grandchild = ::fork();
    if (grandchild != 0)
        ::_exit (grandchild < 0 ? 1 : 0);

    sigset_t none;
    ::sigemptyset (&none);
    ::sigprocmask (SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig)
    {
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        ::sigaction (sig, &standard, nullptr);
    }

    const int devNull = ::open ("/dev/null", O_RDWR);
    if (devNull >= 0)
    {
        ::dup2 (devNull, STDIN_FILENO);
        ::dup2 (devNull, STDOUT_FILENO);
        ::dup2 (devNull, STDERR_FILENO);
    }

    // Nothing the host has open reaches the opener.
#ifdef SYS_close_range
    if (::syscall (SYS_close_range, STDERR_FILENO + 1, ~0U, 0) == 0)
        highestDescriptor = STDERR_FILENO;
#endif
    for (int fd = STDERR_FILENO + 1; fd <= highestDescriptor; ++fd)
        ::close (fd);

    ::execv (path, argv);
    ::_exit (127);
}

// The characters a URL is written with (letters, digits, the unreserved marks, the
// delimiters and percent escapes), less $ and ' : xdg-open is itself a shell script and
// may hand the address on to a browser command line.
bool isAddressCharacter (juce::juce_wchar c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;

    return juce::CharPointer_ASCII ("-._~:/?#[]@!&()*+,;=%").indexOf (c) >= 0;
}
} // namespace

bool startDetachedProcess (const juce::String& program, const juce::StringArray& arguments)
{
    const auto path = findProgram (program);
    if (path.empty())
        return false;

    // Every argument reaches the program as it is: no shell ever sees it.
    std::vector<std::string> strings;
    strings.push_back (program.toStdString());
    for (const auto& argument : arguments)
        strings.push_back (argument.toStdString());

    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    const long openMax = ::sysconf (_SC_OPEN_MAX);
    const int highestDescriptor = (int) juce::jlimit (1024L, 65536L, openMax);

    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
        runDetached (path.c_str(), argv.data(), highestDescriptor);

    int status = 0;
    pid_t waited = 0;
    do
        waited = ::waitpid (child, &status, 0);
    while (waited < 0 && errno == EINTR);

    // A host that ignores SIGCHLD has the child reaped for it: it was started all the same.
    if (waited < 0)
        return errno == ECHILD;
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

bool isWebAddress (const juce::String& address)
{
    for (auto p = address.getCharPointer(); ! p.isEmpty();)
        if (! isAddressCharacter (p.getAndAdvance()))
            return false;

    juce::String rest;
    if (address.startsWithIgnoreCase ("https://"))
        rest = address.substring (8);
    else if (address.startsWithIgnoreCase ("http://"))
        rest = address.substring (7);
    else
        return false;

    // A host must follow the scheme ("https://" alone, or "http:///etc", is no web address).
    const auto authority = rest.upToFirstOccurrenceOf ("/", false, false)
                               .upToFirstOccurrenceOf ("?", false, false)
                               .upToFirstOccurrenceOf ("#", false, false);
    const auto host = authority.fromLastOccurrenceOf ("@", false, false).upToFirstOccurrenceOf (":", false, false);
    return host.isNotEmpty();
}

bool openWebAddress (const juce::String& address)
{
    if (! isWebAddress (address))
        return false;

    return startDetachedProcess ("xdg-open", { address });
}
