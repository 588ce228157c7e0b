// Sets (or removes) an environment variable for the life of the object and
// puts back what was there.
#ifndef TESTS_SUPPORT_ENV_OVERRIDE_H
#define TESTS_SUPPORT_ENV_OVERRIDE_H

#include <cstdlib>
#include <string>

class EnvironmentOverride {
public:
    // value nullptr: the variable is removed for the object's life.
    EnvironmentOverride(const char *name, const char *value) : name_(name)
    {
        const char *old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value != nullptr) setenv(name, value, 1);
        else unsetenv(name);
    }
    EnvironmentOverride(const char *name, const std::string &value) : EnvironmentOverride(name, value.c_str()) {}
    ~EnvironmentOverride()
    {
        if (had_) setenv(name_.c_str(), old_.c_str(), 1);
        else unsetenv(name_.c_str());
    }
    EnvironmentOverride(const EnvironmentOverride &) = delete;
    EnvironmentOverride &operator=(const EnvironmentOverride &) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

#endif
