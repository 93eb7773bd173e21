/*
 * Builds the usage texts the tool prints: a general page of commands, link options and exit codes,
 * and a page per command chosen by its name. Each page is written once in each language and handed
 * to ServoText, so the two versions of a page are edited together.
 */
#include "clijobs.h"

#include "servolanguage.h"

// The help texts are long: both languages stand side by side here instead of
// in the message table, and the environment's language picks one.

QString GeneralHelp()
{
    // The command list names every job the tool runs, down to the params subcommands and selftest,
    // so a new command needs a line here in both languages. The exit-code line describes the EXIT_
    // values the jobs return: success, a difference or refusal, a usage error, and a link or drive
    // failure.
    return ServoText("用法：servo-cli [连接选项] [--json] 命令 …\n"
                     "\n"
                     "命令：\n"
                     "  info                         连接，显示驱动器的应答和型号\n"
                     "  params get 编号…             读取参数\n"
                     "  params set 编号=值…          写入参数（校验回显并读回）\n"
                     "  params save 文件             读取全部参数并保存为参数文件\n"
                     "  params load 文件             检查并下载参数文件（读回校验）\n"
                     "  params compare 文件|--defaults  驱动器的值与文件或默认值比较\n"
                     "  alarm                        当前报警、复位、清除、历史\n"
                     "  scope record …               示波器采集到 CSV 文件\n"
                     "  firmware 文件                经 YMODEM 升级固件\n"
                     "  selftest                     启动模拟驱动器并运行一个简短作业\n"
                     "\n"
                     "连接选项（省略时取 sysConfig.ini "
                     "记住的连接：工作目录中有则用之，否则用用户配置目录中的）：\n"
                     "  --port P         串口（可多次给出：多台驱动器同时运行）\n"
                     "  --ports-file F   端口列表文件，每行一个\n"
                     "  --baud B         串口速率\n"
                     "  --station N      站号（1～247）\n"
                     "  --parity none|even|odd  --stopbits 1|2   串口帧格式（8 个数据位）\n"
                     "  --can ADAPTER --bitrate K   经 CAN 适配器（如 Can0，K 为 kbit/s）\n"
                     "  --model 型号|文件            驱动器型号或描述文件\n"
                     "  --timeout MS     每个请求等待应答的时间\n"
                     "  --json           输出 JSON（每台驱动器一行）\n"
                     "\n"
                     "退出码：0 成功，1 有差异或被拒绝，2 用法错误，3 链路或驱动器故障。\n"
                     "每个命令的说明：servo-cli 命令 --help\n",
        "Usage: servo-cli [link options] [--json] COMMAND ...\n"
        "\n"
        "Commands:\n"
        "  info                         connect, show the drive's answer and the model\n"
        "  params get ID...             read parameters\n"
        "  params set ID=VALUE...       write parameters (echo checked, read back)\n"
        "  params save FILE             read every parameter and save a parameter file\n"
        "  params load FILE             check and download a parameter file (read back)\n"
        "  params compare FILE|--defaults  compare the drive's values with a file or the defaults\n"
        "  alarm                        current alarm, reset, clear, history\n"
        "  scope record ...             oscilloscope capture into a CSV file\n"
        "  firmware FILE                firmware update with YMODEM\n"
        "  selftest                     start the simulated drive and run a short job\n"
        "\n"
        "Link options (left out: the connection remembered in sysConfig.ini, the working "
        "directory's when there is one, else the one in the user's configuration folder):\n"
        "  --port P         serial port (repeatable: several drives at once)\n"
        "  --ports-file F   file of ports, one per line\n"
        "  --baud B         serial speed\n"
        "  --station N      station (1 to 247)\n"
        "  --parity none|even|odd  --stopbits 1|2   serial framing (8 data bits)\n"
        "  --can ADAPTER --bitrate K   through a CAN adapter (e.g. Can0, K in kbit/s)\n"
        "  --model NAME|FILE            drive model or description file\n"
        "  --timeout MS     how long each request waits for its answer\n"
        "  --json           JSON output (one line per drive)\n"
        "\n"
        "Exit codes: 0 success, 1 difference or refusal, 2 usage, 3 link or drive failure.\n"
        "Each command: servo-cli COMMAND --help\n");
}

// Matches the command word exactly. One page covers all params subcommands, and any name not
// listed yields an empty string.
QString CommandHelp(const QString& strCommand)
{
    if (strCommand == QLatin1String("info"))
        return ServoText("用法：servo-cli [连接选项] info\n"
                         "连接驱动器，显示型号、连接和驱动器的应答（当前报警）。\n",
            "Usage: servo-cli [link options] info\n"
            "Connects and shows the model, the link and the drive's answer (the current alarm).\n");
    // This page states the params jobs' rules: a refused value writes nothing, save writes only
    // when every read succeeded, load checks every line first, and compare has its own exit codes.
    // When those rules change, this text changes with them in both languages.
    if (strCommand == QLatin1String("params"))
        return ServoText(
            "用法：\n"
            "  servo-cli [连接选项] params get 编号…\n"
            "  servo-cli [连接选项] params set 编号=值…\n"
            "  servo-cli [连接选项] params save 文件 [--checked-only 编号,…]\n"
            "  servo-cli [连接选项] params load 文件 [--dry-run]\n"
            "  servo-cli [连接选项] params compare 文件|--defaults [--out 结果.csv]\n"
            "\n"
            "值以显示单位给出；选项参数可给选项名称或原始值。超出型号范围的值被拒绝，\n"
            "一个值被拒绝则不写入任何参数；每次写入校验回显并读回。\n"
            "save 只有在每个参数都读取成功时才写文件；文件名中的 {port} 换成端口名。\n"
            "load 先按型号检查文件的每一行，任何一行有误则不写入；--dry-run "
            "只列出将改变的参数。\n"
            "compare 读取全部参数，与文件或型号默认值比较并列出不同的参数：退出码 0 相同，\n"
            "1 不同或有未比较的行，3 有参数未能读取；--out 保存比较结果（CSV）。\n",
            "Usage:\n"
            "  servo-cli [link options] params get ID...\n"
            "  servo-cli [link options] params set ID=VALUE...\n"
            "  servo-cli [link options] params save FILE [--checked-only ID,...]\n"
            "  servo-cli [link options] params load FILE [--dry-run]\n"
            "  servo-cli [link options] params compare FILE|--defaults [--out RESULT.csv]\n"
            "\n"
            "Values in shown units; an option parameter takes its choice's text or raw value. A "
            "value\n"
            "outside the model's limits is refused, and then nothing is written; every write is\n"
            "checked by its echo and read back.\n"
            "save writes the file only when every parameter was read; {port} in the name becomes "
            "the port.\n"
            "load checks every line against the model first, and writes nothing if one fails;\n"
            "--dry-run only lists what would change.\n"
            "compare reads every parameter and lists those that differ from the file or the\n"
            "defaults: exit 0 equal, 1 different or lines not compared, 3 values not read;\n"
            "--out saves the comparison (CSV).\n");
    // The flags named here, --history, --reset and --clear, are the ones RunAlarm accepts;
    // RunAlarm refuses any other word after alarm.
    if (strCommand == QLatin1String("alarm"))
        return ServoText(
            "用法：servo-cli [连接选项] alarm [--history] [--reset] [--clear]\n"
            "显示当前报警；--reset 复位报警，--clear 清除历史报警记录，--history 列出历史报警。\n",
            "Usage: servo-cli [link options] alarm [--history] [--reset] [--clear]\n"
            "Shows the current alarm; --reset resets it, --clear clears the drive's alarm record,\n"
            "--history lists the record.\n");
    // These limits match RunScope's checks: 1 to 4 channels and a period of 2 to 10000 in 0.1 ms.
    // RunScope also rejects --seconds above 3600.
    if (strCommand == QLatin1String("scope"))
        return ServoText(
            "用法：servo-cli [连接选项] scope record --channels 名称,… --period P --seconds S "
            "--out 文件.csv\n"
            "采集 1～4 个通道 S 秒，采样周期 P（单位 0.1 毫秒，2～10000），\n"
            "写入 CSV：时间列（毫秒）和每个通道一列。文件名中的 {port} 换成端口名。\n",
            "Usage: servo-cli [link options] scope record --channels NAME,... --period P --seconds "
            "S "
            "--out FILE.csv\n"
            "Captures 1 to 4 channels for S seconds at the sample period P (in 0.1 ms, 2 to "
            "10000)\n"
            "into a CSV file: a time column (ms) and one column per channel. {port} in the name\n"
            "becomes the port.\n");
    // The 5 s named here is kBootReplyWaitMs in clijobs.cpp. The usage names only --port because
    // RunFirmware refuses a CAN link.
    if (strCommand == QLatin1String("firmware"))
        return ServoText(
            "用法：servo-cli --port P [--baud B] [--model 型号] firmware 文件 "
            "[--enter-bootloader]\n"
            "经串口用 YMODEM 发送固件；--enter-bootloader 先发送型号的进入升级模式命令\n"
            "并等待驱动器应答（最多 5 秒）。\n",
            "Usage: servo-cli --port P [--baud B] [--model NAME] firmware FILE "
            "[--enter-bootloader]\n"
            "Sends the firmware with YMODEM over the serial port; --enter-bootloader first sends\n"
            "the model's boot-loader command and waits for the drive's answer (at most 5 s).\n");
    // Only --model is listed because RunSelftest sets its own port, baud and link to the simulated
    // drive.
    if (strCommand == QLatin1String("selftest"))
        return ServoText(
            "用法：servo-cli selftest [--model 文件]\n"
            "启动程序旁的模拟驱动器，连接、写入并读回一个参数、读取报警，检查安装是否可用。\n",
            "Usage: servo-cli selftest [--model FILE]\n"
            "Starts the simulated drive beside the program, connects, writes and reads back a\n"
            "parameter and reads the alarm: a quick check that an installation works.\n");
    return QString();
}
