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
        <location line="+49"/>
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
    <name>BusScanner</name>
    <message>
        <location filename="../comm/busscan.cpp" line="+83"/>
        <source>未指定端口</source>
        <translation>No port given</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>型号没有可读取的寄存器</source>
        <translation>The model has no register to read</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>未选择波特率或数据格式</source>
        <translation>No baud rate or framing chosen</translation>
    </message>
</context>
<context>
    <name>BusSearchDialog</name>
    <message>
        <location filename="../comm/bussearchdialog.cpp" line="+20"/>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 分 %2 秒</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <location line="+119"/>
        <source>搜索驱动器</source>
        <translation>Search for Drives</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>端口：%1&#x3000;读取寄存器：%2&#x3000;站号 %3–%4</source>
        <translation>Port: %1   Register read: %2   Stations %3–%4</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>无</source>
        <translation>none</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+4"/>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <location line="-3"/>
        <location line="+3"/>
        <source>数据格式</source>
        <translation>Framing</translation>
    </message>
    <message>
        <location line="-2"/>
        <source>开始搜索</source>
        <translation>Start search</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>站号</source>
        <translation>Station</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>读取值</source>
        <translation>Value read</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>双击一行，把该驱动器的设置填入设备连接窗口</source>
        <translation>Double-click a row to put that drive&apos;s settings into the Connect Device window</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>异常码 %1</source>
        <translation>Exception %1</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>无法开始搜索：</source>
        <translation>Cannot start the search: </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>正在搜索…</source>
        <translation>Searching…</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>搜索中断：</source>
        <translation>Search stopped: </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>%1，找到 %2 个驱动器%3</source>
        <translation>%1, drives found: %2%3</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>搜索已取消</source>
        <translation>Search cancelled</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>搜索完成</source>
        <translation>Search finished</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>；双击一行填入设置</source>
        <translation>; double-click a row to use its settings</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>共 %1 次请求（每次最长 %2 ms），预计最长用时 %3</source>
        <translation>%1 requests (up to %2 ms each), taking at most %3</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>请至少选择一个波特率和一个数据格式</source>
        <translation>Choose at least one baud rate and one framing</translation>
    </message>
</context>
<context>
    <name>CanAdapterControlCan</name>
    <message>
        <location filename="../comm/canadaptercontrolcan.cpp" line="+72"/>
        <source>ControlCAN 库未加载：%1</source>
        <translation>ControlCAN library not loaded: %1</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>适配器 %1 无法打开（VCI_OpenDevice）</source>
        <translation>Adapter %1 cannot be opened (VCI_OpenDevice)</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>适配器 %1 缓冲区清除失败（VCI_ClearBuffer）</source>
        <translation>Adapter %1: clearing its buffer failed (VCI_ClearBuffer)</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>适配器 %1 初始化失败（VCI_InitCAN）</source>
        <translation>Adapter %1: initialisation failed (VCI_InitCAN)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>适配器 %1 无法启动（VCI_StartCAN）</source>
        <translation>Adapter %1 cannot be started (VCI_StartCAN)</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>适配器 %1 无法关闭（VCI_CloseDevice）</source>
        <translation>Adapter %1 cannot be closed (VCI_CloseDevice)</translation>
    </message>
</context>
<context>
    <name>CanAdapterQt</name>
    <message>
        <location filename="../comm/canadapterqt.cpp" line="+58"/>
        <source>%1 没有接口 %2</source>
        <translation>%1 has no interface %2</translation>
    </message>
    <message>
        <location line="+55"/>
        <source>%1 %2 未连接 %3</source>
        <translation>%1 %2 did not connect %3</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>%1 %2 在 %3 ms 内未连接</source>
        <translation>%1 %2 did not connect within %3 ms</translation>
    </message>
    <message>
        <location line="+42"/>
        <source>CAN 总线错误 0x%1</source>
        <translation>CAN bus error 0x%1</translation>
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
    <name>DeviceWidget</name>
    <message>
        <location filename="../comm/devicewidget.ui" line="+14"/>
        <source>设备连接</source>
        <translation>Connect Device</translation>
    </message>
    <message>
        <location line="+39"/>
        <source>设备状态</source>
        <translation>Device state</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>OffLine</source>
        <translation>OffLine</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>设备型号</source>
        <translation>Model</translation>
    </message>
    <message>
        <location line="+47"/>
        <source>通信方式</source>
        <translation>Link</translation>
    </message>
    <message>
        <location line="+47"/>
        <source>端口号   </source>
        <translation>Port   </translation>
    </message>
    <message>
        <location line="+47"/>
        <source>波特率   </source>
        <translation>Speed   </translation>
    </message>
    <message>
        <location line="+47"/>
        <source>站号   </source>
        <translation>Station   </translation>
    </message>
    <message>
        <location line="+53"/>
        <source>数据格式   </source>
        <translation>Framing   </translation>
    </message>
    <message>
        <location line="+84"/>
        <location filename="../comm/devicewidget.cpp" line="+138"/>
        <location line="+23"/>
        <location line="+124"/>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>搜索驱动器</source>
        <translation>Search Drives</translation>
    </message>
    <message>
        <location filename="../comm/devicewidget.cpp" line="-262"/>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <location line="+110"/>
        <source>无校验</source>
        <translation>No parity</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>偶校验</source>
        <translation>Even parity</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>奇校验</source>
        <translation>Odd parity</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>1 停止位</source>
        <translation>1 stop bit</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>2 停止位</source>
        <translation>2 stop bits</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+23"/>
        <location line="+124"/>
        <source>断开</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <location line="-141"/>
        <source>以下描述文件未能加载：</source>
        <translation>These description files could not be loaded:</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>等 %1 个文件</source>
        <translation>(%1 files in all)</translation>
    </message>
    <message>
        <location line="+170"/>
        <source>请先断开连接，再搜索驱动器！</source>
        <translation>Disconnect before searching for drives.</translation>
    </message>
    <message>
        <location line="+4"/>
        <location line="+47"/>
        <source>请选择端口号！</source>
        <translation>Choose a port.</translation>
    </message>
    <message>
        <location line="-40"/>
        <source>所选型号没有可读取的报警寄存器，无法搜索！</source>
        <translation>The chosen model has no alarm register to read, so drives cannot be searched for.</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>请选择设备型号！</source>
        <translation>Choose a drive model.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>请选择通信方式！</source>
        <translation>Choose a link type.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>请选择波特率！</source>
        <translation>Choose a baud rate.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>串口设备:%1 打开失败！</source>
        <translation>Could not open the port %1.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>端口已打开，但驱动器无应答。
端口：%1，速率：%2%3
请检查驱动器是否上电、接线是否正确、通信方式与速率是否与驱动器设置一致。</source>
        <translation>The port is open, but the drive does not answer.
Port: %1, speed: %2%3
Check that the drive is powered, that the wiring is right, and that the link type and speed match the drive&apos;s settings.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>，%1</source>
        <translation>, %1</translation>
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
    <name>GroupForm</name>
    <message>
        <location filename="../status/groupform.ui" line="+20"/>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>GroupBox</source>
        <translation>GroupBox</translation>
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
        <location filename="../app/mainwindow.cpp" line="+465"/>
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
        <location filename="../app/mainwindow.cpp" line="-304"/>
        <location line="+178"/>
        <source>设备未连接</source>
        <translation>Device not connected</translation>
    </message>
    <message>
        <location line="-108"/>
        <location line="+219"/>
        <location line="+42"/>
        <location line="+20"/>
        <location filename="../app/mainwindow_language.cpp" line="+29"/>
        <location line="+5"/>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <location line="-284"/>
        <source>串口设备:%1 打开失败！</source>
        <translation>Could not open the port %1.</translation>
    </message>
    <message>
        <location line="+114"/>
        <source>设备已连接!</source>
        <translation>Device connected!</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>设备未连接!</source>
        <translation>Device not connected!</translation>
    </message>
    <message>
        <location line="+71"/>
        <source>报警状态：</source>
        <translation>Alarm: </translation>
    </message>
    <message>
        <location line="+34"/>
        <source>请先停止示波器采集！</source>
        <translation>Stop the oscilloscope capture first.</translation>
    </message>
    <message>
        <location line="+42"/>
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
    <name>OscilloscopeWidget</name>
    <message>
        <location filename="../scope/oscilloscopewidget.ui" line="+14"/>
        <location filename="../scope/oscilloscopewidget.cpp" line="+43"/>
        <location line="+142"/>
        <source>示波器监控</source>
        <translation>Oscilloscope</translation>
    </message>
    <message>
        <location line="+49"/>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>CH1</source>
        <translation type="vanished">CH1</translation>
    </message>
    <message>
        <source>CH2</source>
        <translation type="vanished">CH2</translation>
    </message>
    <message>
        <source>CH3</source>
        <translation type="vanished">CH3</translation>
    </message>
    <message>
        <source>CH4</source>
        <translation type="vanished">CH4</translation>
    </message>
    <message>
        <location line="+212"/>
        <source>周期(0.1ms)</source>
        <translation>Period (0.1 ms)</translation>
    </message>
    <message>
        <location line="+56"/>
        <location filename="../scope/oscilloscopewidget.cpp" line="+1"/>
        <location line="+299"/>
        <location line="+12"/>
        <source>开始采集</source>
        <translation>Start Capture</translation>
    </message>
    <message>
        <location line="+28"/>
        <location filename="../scope/oscilloscopewidget.cpp" line="-309"/>
        <location line="+279"/>
        <location line="+52"/>
        <source>暂停采集</source>
        <translation>Pause</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>读数据</source>
        <translation>Load Data</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>写数据</source>
        <translation>Save Data</translation>
    </message>
    <message>
        <location line="+25"/>
        <location filename="../scope/oscilloscopewidget.cpp" line="-359"/>
        <source>文件未保存</source>
        <translation>File not saved</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>各通道的采样值连同时间列写入 CSV 文件（UTF-8）</source>
        <translation>Writes each channel&apos;s samples with a time column to a CSV file (UTF-8)</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../scope/oscilloscopewidget.cpp" line="+129"/>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>把当前显示的曲线保存为 PNG 图片</source>
        <translation>Saves the curves as shown to a PNG image</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../scope/oscilloscopewidget.cpp" line="+6"/>
        <source>导出图片</source>
        <translation>Export Image</translation>
    </message>
    <message>
        <location line="+95"/>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>自动缩放</source>
        <translation>Auto scale</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>游标显示</source>
        <translation>Cursor</translation>
    </message>
    <message>
        <location line="+128"/>
        <source>两条可拖动的竖线：各通道在其处的值（取最近采样点）、Δt、1/Δt、ΔY</source>
        <translation>Two draggable vertical lines: each channel&apos;s value there (nearest sample), Δt, 1/Δt, ΔY</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>测量游标</source>
        <translation>Measure</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>采集时各 Y 轴随显示的数据自动缩放</source>
        <translation>While capturing, every y axis fits the data shown</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>跟随</source>
        <translation>Follow</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Y轴</source>
        <translation>Y axis</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>每单位一个：同一单位的通道共用一个 Y 轴，没有单位的通道各用一个；每个 Y 轴单独缩放</source>
        <translation>One per unit: channels of the same unit share a y axis, a channel without a unit has its own; each y axis scales on its own</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>共用一个</source>
        <translation>Shared</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>每单位一个</source>
        <translation>One per unit</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>每通道一个</source>
        <translation>One per channel</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>触发</source>
        <translation>Trigger</translation>
    </message>
    <message>
        <location line="+39"/>
        <source>模式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>自动：连续显示；正常：每次触发显示一段新记录；单次：第一次触发后停止采集</source>
        <translation>Auto: runs continuously; Normal: each trigger shows a new record; Single: the capture stops after the first trigger</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>正常</source>
        <translation>Normal</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>单次</source>
        <translation>Single</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>信源</source>
        <translation>Source</translation>
    </message>
    <message>
        <location line="+67"/>
        <source>边沿</source>
        <translation>Edge</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>上升沿</source>
        <translation>Rising</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>下降沿</source>
        <translation>Falling</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>电平</source>
        <translation>Level</translation>
    </message>
    <message>
        <location line="+59"/>
        <source>回差</source>
        <translation>Hysteresis</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>信号须先越过电平另一侧此距离，电平附近的噪声不再触发</source>
        <translation>The signal must first be this far on the other side of the level, so noise around the level does not trigger</translation>
    </message>
    <message>
        <location line="+37"/>
        <source>预触发</source>
        <translation>Pre-trigger</translation>
    </message>
    <message>
        <location line="+59"/>
        <source>记录点数</source>
        <translation>Record length</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>每次触发记录的采样点数</source>
        <translation>Samples recorded per trigger</translation>
    </message>
    <message>
        <source>X</source>
        <translation type="vanished">X</translation>
    </message>
    <message>
        <source>Y</source>
        <translation type="vanished">Y</translation>
    </message>
    <message>
        <source>X/Y</source>
        <translation type="vanished">X/Y</translation>
    </message>
    <message>
        <location line="-573"/>
        <source>散点显示</source>
        <translation>Points</translation>
    </message>
    <message>
        <location filename="../scope/oscilloscopewidget.cpp" line="-5"/>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>PNG 图片 (*.png)</source>
        <translation>PNG images (*.png)</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>正在导出 %1…</source>
        <translation>Exporting %1…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>导出失败：%1</source>
        <translation>Export failed: %1</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>导出已取消</source>
        <translation>Export cancelled</translation>
    </message>
    <message>
        <location line="-157"/>
        <source>已导出%1</source>
        <translation>Exported %1</translation>
    </message>
    <message>
        <location line="+166"/>
        <source>导出失败：无法写入 %1</source>
        <translation>Export failed: cannot write %1</translation>
    </message>
    <message>
        <location line="+36"/>
        <source>已触发，记录中…</source>
        <translation>Triggered, recording…</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>等待触发…</source>
        <translation>Waiting for trigger…</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>已触发（单次）</source>
        <translation>Triggered (single)</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>error</source>
        <translation>Error</translation>
    </message>
    <message>
        <location line="+41"/>
        <source>触发信源通道未选中！</source>
        <translation>The trigger source channel is not ticked!</translation>
    </message>
    <message>
        <location line="-240"/>
        <location line="+291"/>
        <source>停止采集</source>
        <translation>Stop Capture</translation>
    </message>
    <message>
        <location line="-289"/>
        <location line="+326"/>
        <source>继续采集</source>
        <translation>Resume</translation>
    </message>
    <message>
        <location line="+126"/>
        <source>无图表数据!</source>
        <translation>No data to save!</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>选择要保存的文件</source>
        <translation>Choose a file to save</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+73"/>
        <source>数据文件 (*.csv)</source>
        <translation>Data files (*.csv)</translation>
    </message>
    <message>
        <location line="-63"/>
        <location line="+75"/>
        <source>open file failure!</source>
        <translation>Cannot open the file!</translation>
    </message>
    <message>
        <location line="-61"/>
        <source>正在保存 %1…</source>
        <translation>Saving %1…</translation>
    </message>
    <message>
        <location line="-496"/>
        <location line="+497"/>
        <source>保存已取消</source>
        <translation>Saving cancelled</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>文件未保存：%1</source>
        <translation>File not saved: %1</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>数据已保存，采样周期未保存：%1</source>
        <translation>Data saved, but not its sample period: %1</translation>
    </message>
    <message>
        <location line="-515"/>
        <source>文件已保存</source>
        <translation>File saved</translation>
    </message>
    <message>
        <location line="+524"/>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+29"/>
        <source>选择要打开的文件</source>
        <translation>Choose a file to open</translation>
    </message>
    <message>
        <location line="+16"/>
        <location line="+10"/>
        <source>数据解析异常!
%1</source>
        <translation>The data cannot be read!
%1</translation>
    </message>
    <message>
        <location line="-1"/>
        <source>正在读入 %1…</source>
        <translation>Reading %1…</translation>
    </message>
    <message>
        <location line="-566"/>
        <location line="+567"/>
        <source>读入已取消</source>
        <translation>Reading cancelled</translation>
    </message>
    <message>
        <location line="-573"/>
        <source>已读入%1</source>
        <translation>Loaded %1</translation>
    </message>
    <message>
        <location filename="../scope/oscilloscopewidget.ui" line="-222"/>
        <source>最长记录</source>
        <translation>Longest recording</translation>
    </message>
    <message>
        <location line="+28"/>
        <source> 分钟</source>
        <translation> min</translation>
    </message>
    <message>
        <location line="-3"/>
        <source>采集超过此时长后，最早的采样点被丢弃</source>
        <translation>Once a capture runs longer than this, its oldest samples are dropped</translation>
    </message>
</context>
<context>
    <name>ParamesEditor</name>
    <message>
        <location filename="../params/parameseditor.ui" line="+32"/>
        <source>参数编辑</source>
        <translation>Edit Parameter</translation>
    </message>
    <message>
        <location line="+38"/>
        <source>参数编号</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <location line="+60"/>
        <source>参数描述</source>
        <translation>Name</translation>
    </message>
    <message>
        <location line="+57"/>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <location line="+57"/>
        <source>最小值</source>
        <translation>Minimum</translation>
    </message>
    <message>
        <location line="+57"/>
        <source>最大值</source>
        <translation>Maximum</translation>
    </message>
    <message>
        <location line="+57"/>
        <source>当前值</source>
        <translation>Current</translation>
    </message>
    <message>
        <location line="+57"/>
        <source>写入值</source>
        <translation>New value</translation>
    </message>
    <message>
        <location line="+75"/>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <location line="+29"/>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>写入</source>
        <translation>Write</translation>
    </message>
    <message>
        <location filename="../params/parameseditor.cpp" line="+235"/>
        <location line="+5"/>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <location line="-5"/>
        <source>当前值不能为空！</source>
        <translation>The value must not be empty!</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>参数系数无效，不能写入！</source>
        <translation>The parameter&apos;s coefficient is invalid; it cannot be written!</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>写入值无效：%1</source>
        <translation>Invalid value: %1</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>写入值超出范围：%1 ~ %2</source>
        <translation>Value out of range: %1 ~ %2</translation>
    </message>
</context>
<context>
    <name>ParamsCompare</name>
    <message>
        <location filename="../params/paramscompare.cpp" line="+179"/>
        <source>与第 %1 行是同一参数</source>
        <translation>same parameter as line %1</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>值“%1”无法换算</source>
        <translation>value &quot;%1&quot; cannot be converted</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>默认值“%1”无法换算</source>
        <translation>default &quot;%1&quot; cannot be converted</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>相同</source>
        <translation>Equal</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>不同</source>
        <translation>Different</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>未知</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <location line="+41"/>
        <source>读取失败</source>
        <translation>Read failed</translation>
    </message>
    <message>
        <location line="+14"/>
        <location line="+34"/>
        <location line="+24"/>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <location line="-57"/>
        <location line="+34"/>
        <location line="+24"/>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <location line="-57"/>
        <location line="+34"/>
        <source>驱动器值</source>
        <translation>Drive value</translation>
    </message>
    <message>
        <location line="-33"/>
        <location line="+34"/>
        <source>单位</source>
        <translation>Unit</translation>
    </message>
    <message>
        <location line="-33"/>
        <location line="+34"/>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <location line="-33"/>
        <location line="+52"/>
        <source>行号</source>
        <translation>Line</translation>
    </message>
    <message>
        <location line="-43"/>
        <source>无法对比：%1</source>
        <translation>Not compared: %1</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>不同 %1，相同 %2，未知 %3</source>
        <translation>Different %1, equal %2, unknown %3</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>无法对比的行（%1）</source>
        <translation>Lines not compared (%1)</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>原因</source>
        <translation>Reason</translation>
    </message>
</context>
<context>
    <name>ParamsCompareDialog</name>
    <message>
        <location filename="../params/paramscomparedialog.ui" line="+7"/>
        <source>对比参数</source>
        <translation>Compare Parameters</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>对比对象：</source>
        <translation>Compare with:</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>参数文件</source>
        <translation>Parameter file</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../params/paramscomparedialog.cpp" line="+151"/>
        <source>默认值</source>
        <translation>Defaults</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>选择文件</source>
        <translation>Choose File</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>开始对比</source>
        <translation>Compare</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>显示全部</source>
        <translation>Show All</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>无法对比的行</source>
        <translation>Lines not compared</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>下载差异</source>
        <translation>Download Differences</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>导出PDF</source>
        <translation>Export PDF</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <location filename="../params/paramscomparedialog.cpp" line="-85"/>
        <source>行号</source>
        <translation>Line</translation>
    </message>
    <message>
        <location line="+0"/>
        <location line="+120"/>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <location line="-120"/>
        <location line="+120"/>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <location line="-120"/>
        <source>原因</source>
        <translation>Reason</translation>
    </message>
    <message>
        <location line="+75"/>
        <source>PDF 文件 (*.pdf)</source>
        <translation>PDF files (*.pdf)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>数据文件 (*.csv)</source>
        <translation>Data files (*.csv)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>选择要保存的文件</source>
        <translation>Choose a file to save</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>选择要打开的文件</source>
        <translation>Choose a file to open</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>文件值</source>
        <translation>File value</translation>
    </message>
    <message>
        <location line="+35"/>
        <source>驱动器值</source>
        <translation>Drive value</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>单位</source>
        <translation>Unit</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>读取失败</source>
        <translation>Read failed</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>无法对比的参数（%1）</source>
        <translation>Parameters not compared (%1)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>文件中无法对比的行（%1）</source>
        <translation>Lines of the file not compared (%1)</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>不同 %1 项，相同 %2 项</source>
        <translation>%1 different, %2 equal</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>，读取失败（未知）%1 项</source>
        <translation>, %1 unread (unknown)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>，%1 个参数无法对比</source>
        <translation>, not compared: %1</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>，文件中 %1 行无法对比</source>
        <translation>, file lines not compared: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>，%1 个参数文件中没有</source>
        <translation>, not in the file: %1</translation>
    </message>
    <message>
        <location line="+32"/>
        <location line="+14"/>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <location line="-14"/>
        <source>没有勾选要下载的参数!</source>
        <translation>No parameter is ticked for the download!</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>%1 %2：%3 → %4</source>
        <translation>%1 %2: %3 → %4</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>将修改驱动器中 %1 个参数的值：</source>
        <translation>Values to change in the drive: %1</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>error</source>
        <translation>Error</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>文件未保存：%1</source>
        <translation>File not saved: %1</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>参数对比：驱动器与默认值</source>
        <translation>Parameter comparison: drive against defaults</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>参数对比：驱动器与 %1</source>
        <translation>Parameter comparison: drive against %1</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
</context>
<context>
    <name>ParamsConfig</name>
    <message>
        <location filename="../params/paramsconfig.ui" line="+20"/>
        <source>参数配置</source>
        <translation>Parameter Settings</translation>
    </message>
    <message>
        <location line="+69"/>
        <source>保存所有参数</source>
        <translation>Save All</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>保存勾选参数</source>
        <translation>Save Checked</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>更新全部</source>
        <translation>Read All</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>对比参数</source>
        <translation>Compare</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>下载参数</source>
        <translation>Download</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>选择参数</source>
        <translation>Choose File</translation>
    </message>
    <message>
        <location filename="../params/paramsconfig.cpp" line="+128"/>
        <location line="+9"/>
        <source>改动过的参数</source>
        <translation>Modified Parameters</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>数据文件 (*.csv)</source>
        <translation>Data files (*.csv)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>选择要保存的文件</source>
        <translation>Choose a file to save</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>选择要打开的文件</source>
        <translation>Choose a file to open</translation>
    </message>
    <message>
        <location line="+53"/>
        <source>设备未打开！</source>
        <translation>Device not open!</translation>
    </message>
    <message>
        <location line="+4"/>
        <location line="+130"/>
        <location line="+11"/>
        <location line="+8"/>
        <location line="+9"/>
        <location line="+35"/>
        <location line="+4"/>
        <location line="+9"/>
        <location line="+30"/>
        <location line="+21"/>
        <location line="+25"/>
        <location line="+4"/>
        <location line="+11"/>
        <location line="+20"/>
        <location line="+8"/>
        <location line="+9"/>
        <location line="+43"/>
        <source>error</source>
        <translation>Error</translation>
    </message>
    <message>
        <location line="-377"/>
        <location line="+149"/>
        <location line="+48"/>
        <location line="+39"/>
        <location line="+50"/>
        <source>正在更新数据请等待!</source>
        <translation>Reading in progress, please wait!</translation>
    </message>
    <message>
        <location line="-281"/>
        <location line="+34"/>
        <location line="+370"/>
        <source>正在更新请等待...</source>
        <translation>Reading, please wait...</translation>
    </message>
    <message>
        <location line="-399"/>
        <source>写入数据中....</source>
        <translation>Writing...</translation>
    </message>
    <message>
        <location line="+35"/>
        <location line="+31"/>
        <source>总共 %1 条,更新 %2 失败 %3</source>
        <translation>%1 in total, %2 read, %3 failed</translation>
    </message>
    <message>
        <location line="-17"/>
        <source>读取数据中.....</source>
        <translation>Reading...</translation>
    </message>
    <message>
        <location line="+28"/>
        <location line="+16"/>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>读取完成，%1 个参数读取失败</source>
        <translation>Reading finished; parameters not read: %1</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>读取完成！</source>
        <translation>Reading finished!</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>%1 个参数本次读取失败，文件未保存：</source>
        <translation>Parameters not read this time: %1. The file was not saved:</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>是否重新读取？</source>
        <translation>Read them again?</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>重新读取</source>
        <translation>Read Again</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+52"/>
        <location line="+89"/>
        <location line="+43"/>
        <location line="+52"/>
        <source>未开启设备！</source>
        <translation>Device not open!</translation>
    </message>
    <message>
        <location line="-219"/>
        <source>文件未保存：%1</source>
        <translation>File not saved: %1</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>下载成功 %1/%2</source>
        <translation>Download succeeded %1/%2</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>下载失败 %1/%2</source>
        <translation>Download failed %1/%2</translation>
    </message>
    <message>
        <location line="+30"/>
        <location line="+51"/>
        <source>open file failure!</source>
        <translation>Cannot open the file!</translation>
    </message>
    <message>
        <location line="-5"/>
        <source>正在读取参数文件...</source>
        <translation>Reading the parameter file...</translation>
    </message>
    <message>
        <location line="+45"/>
        <source>请选择参数!</source>
        <translation>Please choose a parameter file!</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>正在检查参数文件...</source>
        <translation>Checking the parameter file...</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>参数 %1 的值无法经 CAN 写入，未下载任何参数!</source>
        <translation>The value of parameter %1 cannot be written over CAN; no parameter was downloaded!</translation>
    </message>
    <message>
        <location line="+94"/>
        <source>正在对比参数...</source>
        <translation>Comparing parameters...</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>对比完成：%1</source>
        <translation>Comparison finished: %1</translation>
    </message>
</context>
<context>
    <name>ParamsDataPage</name>
    <message>
        <location filename="../params/paramsdatapage.cpp" line="+69"/>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>下限</source>
        <translation>Min</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>上限</source>
        <translation>Max</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>默认值</source>
        <translation>Default</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>实际值</source>
        <translation>Value</translation>
    </message>
    <message>
        <location line="+154"/>
        <source>设备未打开！</source>
        <translation>Device not open!</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>error</source>
        <translation>Error</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>正在更新数据请等待!</source>
        <translation>Reading in progress, please wait!</translation>
    </message>
    <message>
        <location line="+103"/>
        <source>%1 读取失败：%2</source>
        <translation>%1 read failed: %2</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>参数编号:</source>
        <translation>Parameter </translation>
    </message>
    <message>
        <location line="+22"/>
        <source>读取失败：%1</source>
        <translation>Read failed: %1</translation>
    </message>
    <message>
        <location line="+0"/>
        <location line="+58"/>
        <source>写入失败：%1</source>
        <translation>Write failed: %1</translation>
    </message>
    <message>
        <location line="-39"/>
        <source>读数据成功！</source>
        <translation>Read successful!</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>写数据成功！</source>
        <translation>Write successful!</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>读取失败：设备未打开</source>
        <translation>Read failed: device not open</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>写入失败：设备未打开</source>
        <translation>Write failed: device not open</translation>
    </message>
</context>
<context>
    <name>ParamsFile</name>
    <message>
        <location filename="../params/paramsfile.cpp" line="+226"/>
        <source>“%1”</source>
        <translation>&quot;%1&quot;</translation>
    </message>
    <message>
        <location line="+39"/>
        <source>应有 %1 列，实有 %2 列</source>
        <translation>%1 columns expected, %2 found</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>地址%1无效</source>
        <translation>address %1 is invalid</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>地址 %1 是受访问密码保护的寄存器，不能从文件写入</source>
        <translation>address %1 is a register guarded by the access code and cannot be written from a file</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>参数%1不是当前型号的参数</source>
        <translation>parameter %1 is not a parameter of the current model</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>地址 %1 与当前型号的 %2 不符</source>
        <translation>address %1 does not match the current model&apos;s %2</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>类型%1与当前型号的 %2 不符</source>
        <translation>type %1 does not match the current model&apos;s %2</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>系数%1与当前型号的 %2 不符</source>
        <translation>coefficient %1 does not match the current model&apos;s %2</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>值%1无法换算</source>
        <translation>value %1 cannot be converted</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>值%1不是可选的取值</source>
        <translation>value %1 is not one of the choices</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>值%1超出范围 %2～%3</source>
        <translation>value %1 is outside the range %2 to %3</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>第 %1 行：%2</source>
        <translation>Line %1: %2</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>等 %1 行</source>
        <translation>… %1 in all</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>参数文件有 %1 行有误，未下载任何参数!</source>
        <translation>Faulty lines in the parameter file: %1. No parameter was downloaded!</translation>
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
    <name>PlotFileLoader</name>
    <message>
        <location filename="../scope/plotfileloader.cpp" line="+10"/>
        <source>第 %1 行的数据不是数值：%2</source>
        <translation>Line %1 holds data that is not a number: %2</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>第 %1 行：%2</source>
        <translation>Line %1: %2</translation>
    </message>
</context>
<context>
    <name>ScopeCapture</name>
    <message>
        <location filename="../scope/scopecapture.cpp" line="+44"/>
        <source>开启监控通道允许异常！</source>
        <translation>Enabling the capture channels failed!</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>开启监控采样周期异常！</source>
        <translation>Setting the capture&apos;s sample period failed!</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>开启监控通道%1异常！</source>
        <translation>Setting capture channel %1 failed!</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>请选择采集通道！</source>
        <translation>Please tick a channel to capture!</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>缺少通道数据！</source>
        <translation>The model has no capture channels!</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>请先打开设备！</source>
        <translation>Please connect the device first!</translation>
    </message>
</context>
<context>
    <name>ScopeCursors</name>
    <message>
        <location filename="../scope/scopecursors.cpp" line="+64"/>
        <source>C1 %1   C2 %2   （取最近采样点）</source>
        <translation>C1 %1   C2 %2   (nearest samples)</translation>
    </message>
</context>
<context>
    <name>SerialAccess</name>
    <message>
        <location filename="../comm/serialaccess.cpp" line="+41"/>
        <source>没有权限读写串口 %1：该设备的用户组也无读写权限，请联系管理员。</source>
        <translation>No permission to read and write the serial port %1, and the device&apos;s group may not either: ask the administrator.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>没有权限读写串口 %1：该设备属于用户组 %2，当前用户须是该组成员。
加入该组：sudo usermod -aG %2 $USER，然后注销并重新登录。</source>
        <translation>No permission to read and write the serial port %1: the device belongs to the group %2, and the user must be a member of it.
To join it: sudo usermod -aG %2 $USER, then log out and log in again.</translation>
    </message>
</context>
<context>
    <name>SerialLine</name>
    <message>
        <location filename="../comm/serialline.cpp" line="+51"/>
        <source>站号 %1 · %2 %3</source>
        <translation>Station %1 · %2 %3</translation>
    </message>
</context>
<context>
    <name>ServoCustomPlot</name>
    <message>
        <location filename="../scope/servocustomplot.cpp" line="+368"/>
        <source>已丢弃最早的 %1 个采样点（只保留最近 %2 个）</source>
        <translation>The oldest %1 samples were dropped (only the last %2 are kept)</translation>
    </message>
    <message>
        <location line="+315"/>
        <source>采样点</source>
        <translation>Sample</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>时间 (%1)，采样周期 %2</source>
        <translation>Time (%1), sample period %2</translation>
    </message>
</context>
<context>
    <name>ServoDataCtl</name>
    <message>
        <location filename="../description/servodatactl.cpp" line="+53"/>
        <source>%1：第 %2 行第 %3 列：%4</source>
        <translation>%1: line %2, column %3: %4</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>ServoManageCtl</name>
    <message>
        <location filename="../comm/servomanagectl.cpp" line="+151"/>
        <source>通信记录文件 %1 无法写入：%2</source>
        <translation>Cannot write the traffic record %1: %2</translation>
    </message>
    <message>
        <location line="+46"/>
        <source>未选择通信方式</source>
        <translation>No link type chosen</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>打开失败：%1 ms 内未完成</source>
        <translation>Open failed: not finished within %1 ms</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>打开失败</source>
        <translation>Open failed</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>打开失败：</source>
        <translation>Open failed: </translation>
    </message>
    <message>
        <location line="+92"/>
        <source>通信未连接，请求未发送</source>
        <translation>Not connected; the request was not sent</translation>
    </message>
</context>
<context>
    <name>ServoModbus</name>
    <message>
        <location filename="../comm/servomodbus.cpp" line="+166"/>
        <source>未指定端口</source>
        <translation>No port given</translation>
    </message>
</context>
<context>
    <name>ServoReply</name>
    <message>
        <location filename="../comm/servoreply.cpp" line="+59"/>
        <location line="+41"/>
        <source>无应答</source>
        <translation>No answer</translation>
    </message>
    <message>
        <location line="-38"/>
        <location line="+41"/>
        <source>应答过短（%1 字节）</source>
        <translation>Answer too short (%1 bytes)</translation>
    </message>
    <message>
        <location line="-36"/>
        <source>异常应答长度错误</source>
        <translation>Exception answer of the wrong length</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>字节数 %1 无效</source>
        <translation>Invalid byte count %1</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>字节数 %1 与应答长度不符</source>
        <translation>Byte count %1 does not match the answer&apos;s length</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>写应答长度错误</source>
        <translation>Write answer of the wrong length</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>写应答末尾字节非零</source>
        <translation>Write answer ends in non-zero bytes</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>未知功能码 %1</source>
        <translation>Unknown function code %1</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>CRC 校验错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>CAN 帧长度错误</source>
        <translation>CAN frame of the wrong length</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>没有待应答的请求</source>
        <translation>No request is waiting for an answer</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>站号 %1 不是请求的站号 %2</source>
        <translation>Station %1 is not the requested station %2</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>功能码 %1 不是请求的 %2</source>
        <translation>Function code %1 is not the requested %2</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>应答 %1 个寄存器，请求的是 %2 个</source>
        <translation>Answer holds %1 registers, %2 were requested</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>写应答（地址 %1 值 %2）与请求（地址 %3 值 %4）不符</source>
        <translation>Write answer (address %1, value %2) does not match the request (address %3, value %4)</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>写应答地址 %1 与请求地址 %2 不符</source>
        <translation>Write answer address %1 does not match the requested address %2</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>写应答寄存器数 %1 与请求的 %2 不符</source>
        <translation>Write answer register count %1 does not match the requested %2</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>应答无效</source>
        <translation>Invalid answer</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>非法功能</source>
        <translation>Illegal function</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>非法数据地址</source>
        <translation>Illegal data address</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>非法数据值</source>
        <translation>Illegal data value</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>从站设备故障</source>
        <translation>Slave device failure</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>确认，处理中</source>
        <translation>Acknowledged, in progress</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>从站设备忙</source>
        <translation>Slave device busy</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>存储奇偶性差错</source>
        <translation>Memory parity error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>网关路径不可用</source>
        <translation>Gateway path unavailable</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>网关目标设备无响应</source>
        <translation>Gateway target device failed to respond</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1（异常码 %2）</source>
        <translation>%1 (exception code %2)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>未知异常</source>
        <translation>Unknown exception</translation>
    </message>
    <message>
        <location line="+20"/>
        <location line="+9"/>
        <source>未连接</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>CAN 请求帧只能携带 16 位数值，32 位值 %1 无法写入（可写范围 0 至 32767）</source>
        <translation>A CAN request frame carries only 16 bits: the 32-bit value %1 cannot be written (writable range 0 to 32767)</translation>
    </message>
</context>
<context>
    <name>ServoUpdateWidget</name>
    <message>
        <location filename="../update/servoupdatewidget.ui" line="+14"/>
        <location filename="../update/servoupdatewidget.cpp" line="+76"/>
        <source>固件更新</source>
        <translation>Firmware Update</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>串口配置</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>端口：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>可直接输入端口名，如 COM3 或 /dev/ttyUSB0</source>
        <translation>You can type a port name, e.g. COM3 or /dev/ttyUSB0</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>重新列出本机串口</source>
        <translation>List this computer&apos;s serial ports again</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>波特率：</source>
        <translation>Speed:</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>1200</source>
        <translation>1200</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>2400</source>
        <translation>2400</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>4800</source>
        <translation>4800</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>9600</source>
        <translation>9600</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>19200</source>
        <translation>19200</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>38400</source>
        <translation>38400</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>57600</source>
        <translation>57600</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>115200</source>
        <translation>115200</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>文件发送</source>
        <translation>Send file</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>文件路径：</source>
        <translation>File:</translation>
    </message>
    <message>
        <location line="+47"/>
        <source>浏览...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>传输进度：</source>
        <translation>Progress:</translation>
    </message>
    <message>
        <location line="+41"/>
        <location filename="../update/servoupdatewidget.cpp" line="+262"/>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>是否发送自动更新命令</source>
        <translation>Send the update command first</translation>
    </message>
    <message>
        <location filename="../update/servoupdatewidget.cpp" line="-188"/>
        <location line="+28"/>
        <source>串口打开失败</source>
        <translation>Port Not Opened</translation>
    </message>
    <message>
        <location line="-27"/>
        <source>串口 %1 正被主窗口的设备连接使用，请先断开连接！</source>
        <translation>The serial port %1 is in use by the main window&apos;s device connection. Disconnect first.</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>打开串口</source>
        <translation>Open port</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>请检查串口是否已被占用！</source>
        <translation>Check whether another program is using the serial port.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>关闭串口</source>
        <translation>Close port</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>打开文件</source>
        <translation>Open File</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>任意文件 (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <location line="+18"/>
        <location line="+7"/>
        <location line="+13"/>
        <location line="+56"/>
        <location line="+15"/>
        <location line="+26"/>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <location line="-117"/>
        <source>请求升级指令为空！</source>
        <translation>The drive model defines no command to start an update.</translation>
    </message>
    <message>
        <location line="+7"/>
        <location line="+84"/>
        <location line="+26"/>
        <source>文件发送失败！</source>
        <translation>Sending the file failed.</translation>
    </message>
    <message>
        <location line="-97"/>
        <location line="+56"/>
        <source>进入升级模式失败！</source>
        <translation>The drive could not be switched to update mode.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>驱动器 %1 秒内没有应答</source>
        <translation>The drive did not answer within %1 s</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>成功</source>
        <translation>Done</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>文件发送成功！</source>
        <translation>The file was sent successfully.</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>StatusDisplayWidget</name>
    <message>
        <location filename="../status/statusdisplaywidget.ui" line="+14"/>
        <source>状态监控</source>
        <translation>Status Monitor</translation>
    </message>
</context>
<context>
    <name>YmodemFileTransmit</name>
    <message>
        <location filename="../update/ymodemfiletransmit.cpp" line="+93"/>
        <source>未选择文件</source>
        <translation>No file chosen</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>文件名过长：文件名与文件大小共需 %1 字节，文件头最多 %2 字节</source>
        <translation>File name too long: the name and size need %1 bytes, the file header holds at most %2</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>文件正在发送</source>
        <translation>A file is being sent</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>发送用的设备已不存在</source>
        <translation>The device used for sending no longer exists</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>串口打开失败：%1</source>
        <translation>Could not open the serial port: %1</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>设备打开失败：%1</source>
        <translation>Could not open the device: %1</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>设备未以读写方式打开</source>
        <translation>The device is not open for reading and writing</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>发送已取消</source>
        <translation>Sending cancelled</translation>
    </message>
    <message>
        <location line="+41"/>
        <source>写入失败：%1</source>
        <translation>Write failed: %1</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>写入失败：发送用的设备已不存在</source>
        <translation>Write failed: the device used for sending no longer exists</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>接收方 %1 秒内没有开始接收</source>
        <translation>The receiver did not start within %1 s</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>接收方 %1 秒没有应答</source>
        <translation>The receiver did not answer for %1 s</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>接收方拒收同一数据块超过 %1 次</source>
        <translation>The receiver refused the same block more than %1 times</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>接收方取消了传输</source>
        <translation>The receiver cancelled the transfer</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>传输未完成</source>
        <translation>Transfer not completed</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>文件打开失败：%1</source>
        <translation>Could not open the file: %1</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>文件头放不下文件名</source>
        <translation>The file name does not fit in the file header</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>文件读取失败：%1</source>
        <translation>Could not read the file: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>文件在发送过程中变短了</source>
        <translation>The file became shorter while it was being sent</translation>
    </message>
</context>
</TS>
