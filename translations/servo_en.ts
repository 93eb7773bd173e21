<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AlarmDisplayWidget</name>
    <message>
        <location filename="../alarm/alarmdisplaywidget.ui" line="+14"/>
        <source>报警显示</source>
        <translation>Alarms</translation>
    </message>
    <message>
        <location line="+38"/>
        <source>当前报警：</source>
        <translation>Current alarm:</translation>
    </message>
    <message>
        <location line="+70"/>
        <source>历史报警：</source>
        <translation>Alarm history:</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>读取历史报警</source>
        <translation>Read history</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>解除报警信号</source>
        <translation>Reset alarm</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>清除报警记录</source>
        <translation>Clear history</translation>
    </message>
    <message>
        <location filename="../alarm/alarmdisplaywidget.cpp" line="+124"/>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>确定清除驱动器中的历史报警记录吗？</source>
        <translation>Clear the alarm history stored in the drive?</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>清除报警记录失败：设备未打开</source>
        <translation>Clearing the alarm history failed: the device is not open</translation>
    </message>
</context>
<context>
    <name>AlarmRecords</name>
    <message>
        <location filename="../alarm/alarmrecords.cpp" line="+29"/>
        <source>未知报警：代码编号</source>
        <translation>Unknown alarm: code </translation>
    </message>
    <message>
        <location line="+48"/>
        <source>清除报警记录失败：</source>
        <translation>Clearing the alarm history failed: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>驱动器已清除报警记录</source>
        <translation>The drive has cleared its alarm history</translation>
    </message>
</context>
<context>
    <name>DeviceDubegWidget</name>
    <message>
        <location filename="../debug/devicedubegwidget.ui" line="+14"/>
        <source>调试功能</source>
        <translation>Debug Functions</translation>
    </message>
    <message>
        <location filename="../debug/devicedubegwidget.cpp" line="+221"/>
        <source>地址无效，未写入</source>
        <translation>invalid address, not written</translation>
    </message>
    <message>
        <location line="+9"/>
        <location line="+29"/>
        <location line="+14"/>
        <source>无对应写入值，未写入</source>
        <translation>no value to write, not written</translation>
    </message>
    <message>
        <location line="-37"/>
        <location line="+14"/>
        <location line="+14"/>
        <location line="+14"/>
        <source>设备未打开，未写入</source>
        <translation>device not open, not written</translation>
    </message>
    <message>
        <location line="-37"/>
        <source>系数缺失或为0，未写入</source>
        <translation>scale factor missing or 0, not written</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>数值超出范围，未写入</source>
        <translation>value out of range, not written</translation>
    </message>
    <message>
        <location line="+104"/>
        <source>%1 写数据成功！</source>
        <translation>%1 written.</translation>
    </message>
</context>
<context>
    <name>DialogVersions</name>
    <message>
        <location filename="../app/dialogversions.ui" line="+14"/>
        <source>版本说明</source>
        <translation>About</translation>
    </message>
    <message>
        <location line="+69"/>
        <source>退出</source>
        <translation>Close</translation>
    </message>
    <message>
        <location filename="../app/dialogversions.cpp" line="+20"/>
        <source>泰沃调试软件 v%1</source>
        <translation>Talvor Servo Tool v%1</translation>
    </message>
</context>
<context>
    <name>DubegModel</name>
    <message>
        <location filename="../debug/dubegmodel.cpp" line="+341"/>
        <source>%1 写数据失败：%2</source>
        <translation>%1 write failed: %2</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 读数据失败：%2</source>
        <translation>%1 read failed: %2</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <location filename="../app/mainwindow.ui" line="+14"/>
        <source>泰沃上位机工具</source>
        <translation>Talvor Servo Tool</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>设定</source>
        <translation>Settings</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>语言选择</source>
        <translation>Language</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>工具</source>
        <translation>Tools</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>参数功能</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>调机</source>
        <translation>Commissioning</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>说明</source>
        <translation>Help</translation>
    </message>
    <message>
        <location line="+53"/>
        <source>设备连接</source>
        <translation>Connect Device</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>参数配置</source>
        <translation>Parameter Settings</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>调试功能</source>
        <translation>Debug Functions</translation>
    </message>
    <message>
        <location line="+12"/>
        <location filename="../app/mainwindow.cpp" line="+413"/>
        <source>伺服分析功能</source>
        <translation>Servo Analysis</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>示波器监控</source>
        <translation>Oscilloscope</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>&amp;示波器监控</source>
        <translation>&amp;Oscilloscope</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>状态监控</source>
        <translation>Status Monitor</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>固件更新</source>
        <translation>Firmware Update</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>帮助手册</source>
        <translation>User Manual</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>报警显示</source>
        <translation>Alarms</translation>
    </message>
    <message>
        <location line="+36"/>
        <source>公司官网</source>
        <translation>Company Website</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>版本说明</source>
        <translation>About</translation>
    </message>
    <message>
        <location filename="../app/mainwindow.cpp" line="-199"/>
        <location line="+184"/>
        <location line="+41"/>
        <location line="+19"/>
        <location filename="../app/mainwindow_language.cpp" line="+28"/>
        <location line="+6"/>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <location line="-244"/>
        <source>串口设备:%1 打开失败！</source>
        <translation>Could not open the port %1.</translation>
    </message>
    <message>
        <location line="+184"/>
        <source>请先停止示波器采集！</source>
        <translation>Stop the oscilloscope capture first.</translation>
    </message>
    <message>
        <location line="+41"/>
        <source>未找到帮助手册：%1</source>
        <translation>User manual not found: %1</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>无法打开帮助手册：未找到可打开 PDF 文件的程序。
请手动打开：</source>
        <translation>Cannot open the user manual: no program for PDF files was found.
Open it yourself: </translation>
    </message>
    <message>
        <location line="+8"/>
        <source>无法打开浏览器。
请手动访问：</source>
        <translation>Cannot open a web browser.
Visit this address yourself: </translation>
    </message>
    <message>
        <location filename="../app/mainwindow_language.cpp" line="-5"/>
        <source>无法切换语言：未找到翻译文件。
%1</source>
        <translation>Cannot switch the language: the translation file was not found.
%1</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>语言已切换，但无法保存到 sysConfig.ini，下次启动时仍为原语言。</source>
        <translation>The language was switched, but could not be saved to sysConfig.ini; the next start uses the previous language.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>&amp;连接</source>
        <translation>&amp;Connect</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;断开</source>
        <translation>&amp;Disconnect</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;监控</source>
        <translation>&amp;Monitor</translation>
    </message>
</context>
<context>
    <name>Passwordverificationlog</name>
    <message>
        <location filename="../debug/passwordverificationlog.ui" line="+14"/>
        <source>初始化密码验证</source>
        <translation>Access Code</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>输入初始化密码</source>
        <translation>Enter the access code</translation>
    </message>
    <message>
        <location line="+111"/>
        <source>确认</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location filename="../debug/passwordverificationlog.cpp" line="+51"/>
        <source>密码错误,请重新输入。</source>
        <translation>Wrong access code, please try again.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>请等待 %1 秒后再试。</source>
        <translation>Wait %1 s before trying again.</translation>
    </message>
</context>
<context>
    <name>ServoDataCtl</name>
    <message>
        <location filename="../description/servodatactl.cpp" line="+45"/>
        <source>%1：第 %2 行第 %3 列：%4</source>
        <translation>%1: line %2, column %3: %4</translation>
    </message>
</context>
</TS>
