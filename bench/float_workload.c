// Orbits and a matrix product in doubles. Built for the 68020 and for the host, which must agree on the result.
#include <stdint.h>

// Chains two floating-point kernels: orbits moves bodies that attract each other and returns one
// coordinate, which largest_of_square adds to every matrix element before it squares the matrix.
// The final integer thus depends on both. The static arrays are written anew on each call, so
// repeated runs start from the same state.
enum { BODIES = 8, STEPS = 200, ORDER = 40 };

static double position[BODIES][3], velocity[BODIES][3];
static double matrix[ORDER][ORDER], square[ORDER][ORDER];

static void attract(int body, int other, double time) {
    // Starting at 0.5 keeps the divisor below above zero even if two bodies meet.
    double offset[3], squared = 0.5;
    for (int axis = 0; axis < 3; ++axis) {
        offset[axis] = position[other][axis] - position[body][axis];
        squared += offset[axis] * offset[axis];
    }
    const double pull = time / (squared * __builtin_sqrt(squared));
    for (int axis = 0; axis < 3; ++axis) velocity[body][axis] += offset[axis] * pull;
}

static double orbits(void) {
    const double time = 0.01;
    for (int body = 0; body < BODIES; ++body)
        for (int axis = 0; axis < 3; ++axis) {
            // The remainder is taken of the whole product: body 5 on axis 1 gives 20 % 11 = 9, so
            // 6.3.
            position[body][axis] = (body * (axis + 3) % 11) * 0.7;
            velocity[body][axis] = (body - axis) * 0.03;
        }
    for (int step = 0; step < STEPS; ++step)
        for (int body = 0; body < BODIES; ++body) {
            for (int other = 0; other < BODIES; ++other)
                if (other != body) attract(body, other, time);
            // Each body moves before the next one is pulled, so the order of the bodies affects
            // the result.
            for (int axis = 0; axis < 3; ++axis) position[body][axis] += velocity[body][axis] * time;
        }
    return position[0][0];
}

static double largest_of_square(double offset) {
    for (int i = 0; i < ORDER; ++i)
        for (int j = 0; j < ORDER; ++j) matrix[i][j] = offset + 1.0 / (i + j + 1);
    double largest = 0;
    for (int i = 0; i < ORDER; ++i)
        for (int j = 0; j < ORDER; ++j) {
            double sum = 0;
            for (int k = 0; k < ORDER; ++k) sum += matrix[i][k] * matrix[k][j];
            square[i][j] = sum;
            if (sum > largest) largest = sum;
        }
    return largest + square[ORDER / 2][1];
}

// The 68881 carries more digits than the host between stores, so only the leading ones are kept.
__attribute__((section(".text.entry"))) uint32_t float_workload(void) { return largest_of_square(orbits()) * 1e4; }
