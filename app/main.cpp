/*
 * Hands the arguments to theApp and makes its result the exit status.
 */
#include "orvantaapp.h"

int main(int argc, char **argv)
{
    return orvanta::theApp.run(argc, argv);
}
