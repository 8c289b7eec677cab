/*
 * Hands the arguments to Application::run and returns its result as the exit status.
 */
#include "application.h"
#include "shownreport.h"

int main(int argc, char **argv)
{
    return orvanta::Application::run(argc, argv, orvanta::reportWhenShown);
}
