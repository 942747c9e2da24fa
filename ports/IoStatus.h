// How a read or a look at the queue went: Gone tells a device that went away from a passing fault.
#pragma once

enum class TIoStatus { Ok, Failed, Gone };
