#pragma once

#include <array>

namespace toeizan {

// The leaf's swing circle at its 36 steps: cos and sin of angle_unit x k for
// k = 54 - swing_angle, angle_unit being pi/18 as a single (0x1.657184p-3).
// Written out as glibc's libm computes them, because other libms (the
// browser's among them) differ in the last bit for some steps, and the leaf
// must fall the same way everywhere.
struct SwingPoint {
    double cos;
    double sin;
};

inline constexpr float swing_angle_unit = 0x1.657184p-3f;

// Indexed by swing_angle.
inline constexpr std::array<SwingPoint, 36> swing_circle{{
    {-0x1.ffffffffffeadp-1, 0x1.26643a469e4a4p-22},   // 0
    {-0x1.f838b736ad95dp-1, 0x1.63a1cb725231dp-3},    // 1
    {-0x1.e11f611d776f1p-1, 0x1.5e3a97eee5181p-2},    // 2
    {-0x1.bb67aa2d5f6c6p-1, 0x1.000007864af1ap-1},    // 3
    {-0x1.8836f4b33e80ap-1, 0x1.491b7baa405b7p-1},    // 4
    {-0x1.491b6ebeab421p-1, 0x1.8836ff8aa2a66p-1},    // 5
    {-0x1.fffff1d60962p-2, 0x1.bb67b29c3e6efp-1},     // 6
    {-0x1.5e3a783c31a6dp-2, 0x1.e11f66e238adap-1},    // 7
    {-0x1.63a18901bcb3ap-3, 0x1.f838ba24723acp-1},    // 8
    {0x1.eaa70bcb07d33p-23, 0x1.fffffffffff15p-1},    // 9
    {0x1.63a1c56816132p-3, 0x1.f838b77ad6c1ep-1},     // 10
    {0x1.5e3a950d31e34p-2, 0x1.e11f61a3b7919p-1},     // 11
    {0x1.000006325bd76p-1, 0x1.bb67aaf1a2432p-1},     // 12
    {0x1.491b7a7d8fe89p-1, 0x1.8836f5af8d714p-1},     // 13
    {0x1.8836fe8e53becp-1, 0x1.491b6feb5bbc8p-1},     // 14
    {0x1.bb67b1d7fba25p-1, 0x1.fffff47de7a23p-2},     // 15
    {0x1.e11f665bf8963p-1, 0x1.5e3a7b1de4e3bp-2},     // 16
    {0x1.f838b9e0491a4p-1, 0x1.63a18f0bf8da7p-3},     // 17
    {0x1.fffffffffff6ap-1, -0x1.8885a308d310bp-23},   // 18
    {0x1.f838b7beffeccp-1, -0x1.63a1bf5dd9f3bp-3},    // 19
    {0x1.e11f6229f7b2fp-1, -0x1.5e3a922b7eadap-2},    // 20
    {0x1.bb67abb5e518fp-1, -0x1.000004de6cbcap-1},    // 21
    {0x1.8836f6abdc611p-1, -0x1.491b7950df74ep-1},    // 22
    {0x1.491b71180c363p-1, -0x1.8836fd9204d63p-1},    // 23
    {0x1.fffff725c5e13p-2, -0x1.bb67b113b8d4cp-1},    // 24
    {0x1.5e3a7dff981fcp-2, -0x1.e11f65d5b87dap-1},    // 25
    {0x1.63a1951635007p-3, -0x1.f838b99c1ff8ap-1},    // 26
    {-0x1.26643a469e4d5p-23, -0x1.fffffffffffabp-1},  // 27
    {-0x1.63a1b9539dd36p-3, -0x1.f838b80329168p-1},   // 28
    {-0x1.5e3a8f49cb773p-2, -0x1.e11f62b037d33p-1},   // 29
    {-0x1.0000038a7da14p-1, -0x1.bb67ac7a27edap-1},   // 30
    {-0x1.491b78242f008p-1, -0x1.8836f7a82b4fep-1},   // 31
    {-0x1.8836fc95b5eccp-1, -0x1.491b7244bcaf2p-1},   // 32
    {-0x1.bb67b04f76061p-1, -0x1.fffff9cda41fp-2},    // 33
    {-0x1.e11f654f7864p-1, -0x1.5e3a80e14b5bp-2},     // 34
    {-0x1.f838b957f6d5dp-1, -0x1.63a19b207125ap-3},   // 35
}};

}  // namespace toeizan
